import { useState, type ChangeEvent, type KeyboardEvent, type ReactNode } from 'react';
import { box_text_reads, shown_number_text, stepped_text } from './number_box';

interface NumberBoxProps {
  value: number;
  on_change: (text: string) => void;
  min?: string;
  step?: string;
}

/**
 * A number box that keeps the user's own spelling (2.50, 12,) while it reads as the member, shows 0 once emptied, and
 * keeps and marks text that is no number. It is a text box: a number input under a locale whose decimal mark is the
 * point reports a comma's text as empty, so that neither mark could be read under every locale. It carries min and
 * step as a number input does, and its arrow keys step by them.
 */
export function NumberBox({ value, on_change, min, step }: NumberBoxProps) {
  const [typed, set_typed] = useState<string | null>(null);
  const take = (text: string) => {
    set_typed(text);
    on_change(text);
  };
  const shown = shown_number_text(typed, value);
  const key = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    take(stepped_text(shown, event.key === 'ArrowUp' ? 1 : -1, min, step));
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      value={shown}
      min={min}
      step={step}
      aria-invalid={box_text_reads(shown) ? undefined : true}
      onChange={(event: ChangeEvent<HTMLInputElement>) => take(event.currentTarget.value)}
      onKeyDown={key}
    />
  );
}

interface LabelledFieldProps {
  caption: string;
  value: string | number;
  on_change: (text: string) => void;
  placeholder?: string;
  type?: 'text' | 'number' | 'date';
  min?: string;
  step?: string;
}

export function LabelledField({ caption, value, on_change, placeholder, type = 'text', min, step }: LabelledFieldProps) {
  return (
    <label className="field">
      <span>{caption}</span>
      {type === 'number' ? (
        <NumberBox value={Number(value)} on_change={on_change} min={min} step={step} />
      ) : (
        <input
          type={type}
          value={value}
          onChange={(event) => on_change(event.currentTarget.value)}
          placeholder={placeholder}
          min={min}
          step={step}
        />
      )}
    </label>
  );
}

interface FileChooserProps {
  icon: ReactNode;
  caption: string;
  accept: string;
  on_file: (file: File | undefined) => unknown;
}

/** A chooser whose transparent file input covers it; cleared after every choice so the same file can be chosen again. */
export function FileChooser({ icon, caption, accept, on_file }: FileChooserProps) {
  const change = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.currentTarget.files?.[0];
    event.currentTarget.value = '';
    on_file(file);
  };
  return (
    <label className="import-button">
      {icon}
      {caption}
      <input type="file" accept={accept} onChange={change} />
    </label>
  );
}

interface PanelHeadProps {
  eyebrow: string;
  title: ReactNode;
  /** What stands at the right of the head: an icon or the panel's buttons. */
  children: ReactNode;
}

/** The head of a panel: the upper-case caption over the heading, and what stands beside them. */
export function PanelHead({ eyebrow, title, children }: PanelHeadProps) {
  return (
    <div className="panel-head">
      <div>
        <p className="eyebrow">{eyebrow}</p>
        <h2>{title}</h2>
      </div>
      {children}
    </div>
  );
}
