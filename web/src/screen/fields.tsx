import { useState, type ChangeEvent, type ReactNode } from 'react';
import { shown_number_text } from './number_box';

interface NumberBoxProps {
  value: number;
  on_change: (text: string) => void;
  min?: string;
  step?: string;
}

/** A number box that keeps the user's own spelling (2.50) while it reads as the member, and shows 0 once emptied. */
export function NumberBox({ value, on_change, min, step }: NumberBoxProps) {
  const [typed, set_typed] = useState<string | null>(null);
  const change = (event: ChangeEvent<HTMLInputElement>) => {
    set_typed(event.currentTarget.value);
    on_change(event.currentTarget.value);
  };
  return <input type="number" value={shown_number_text(typed, value)} onChange={change} min={min} step={step} />;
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
