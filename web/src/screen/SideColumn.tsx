import { memo, type FormEvent } from 'react';
import { CircleCheck, Image, LogIn, TriangleAlert, Upload } from 'lucide-react';
import type { ProductRecord } from '../model/product';
import { sync_status_label } from '../model/product';
import type { SupplierSession } from '../model/session_store';
import { FileChooser, LabelledField, PanelHead } from './fields';
import { is_signed_in, session_email, session_expiry } from './session_view';
import { date_display, shown_text } from './text_forms';
import type { WorkbenchActions } from './workbench_actions';

interface SupplierPanelProps {
  session: SupplierSession | null;
  email_input: string;
  password_input: string;
  signing_in: boolean;
  actions: WorkbenchActions;
}

const SupplierPanel = memo(function SupplierPanel({ session, email_input, password_input, signing_in, actions }: SupplierPanelProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void actions.sign_in();
  };
  return (
    <section className="panel">
      <PanelHead eyebrow="SUPPLIER ACCOUNT" title="供应商登录">
        <LogIn size={20} />
      </PanelHead>
      {is_signed_in(session) ? (
        <div className="session-box">
          <CircleCheck size={20} />
          <div>
            <strong>{session_email(session)}</strong>
            <span>令牌到期：{session_expiry(session)}</span>
          </div>
          <button type="button" onClick={actions.sign_out}>
            退出
          </button>
        </div>
      ) : (
        <form className="login-form" onSubmit={submit}>
          <input
            type="email"
            autoComplete="email"
            placeholder="供应商邮箱"
            value={email_input}
            onChange={(event) => actions.type_email(event.currentTarget.value)}
          />
          <input
            type="password"
            autoComplete="current-password"
            placeholder="密码"
            value={password_input}
            onChange={(event) => actions.type_password(event.currentTarget.value)}
          />
          <button type="submit" disabled={signing_in}>
            <LogIn size={18} />
            {signing_in ? '登录中' : '登录供应商账号'}
          </button>
        </form>
      )}
    </section>
  );
});

interface RecordPanelProps {
  working_copy: ProductRecord;
  actions: WorkbenchActions;
}

const ImagePanel = memo(function ImagePanel({ working_copy, actions }: RecordPanelProps) {
  // The online URL wins over a local file.
  const source = shown_text(working_copy.image_url) || shown_text(working_copy.image_data_url);
  const name = shown_text(working_copy.name);
  const file_name = shown_text(working_copy.image_file_name);
  return (
    <section className="panel image-panel">
      <PanelHead eyebrow="IMAGE" title="商品图片">
        <Image size={20} />
      </PanelHead>
      <div className="image-preview">
        {source !== '' ? (
          <img src={source} alt={name === '' ? '商品图片' : name} />
        ) : (
          <div>
            <Image size={32} />
            <span>未选择图片</span>
          </div>
        )}
      </div>
      <FileChooser
        icon={<Upload size={18} />}
        caption="从电脑选择图片"
        accept="image/*"
        on_file={(file) => void actions.choose_image(file)}
      />
      <LabelledField
        caption="线上图片 URL"
        placeholder="https://..."
        value={shown_text(working_copy.image_url)}
        on_change={(text) => actions.edit_field({ image_url: text })}
      />
      {file_name !== '' && <p className="file-note">本地图片：{file_name}</p>}
    </section>
  );
});

interface StatusPanelProps {
  status_message: string;
  working_copy: ProductRecord;
}

const StatusPanel = memo(function StatusPanel({ status_message, working_copy }: StatusPanelProps) {
  return (
    <section className="panel status-panel">
      <PanelHead eyebrow="STATUS" title="状态">
        <TriangleAlert size={20} />
      </PanelHead>
      <p>{status_message}</p>
      <dl>
        <div>
          <dt>当前商品</dt>
          <dd>{sync_status_label(working_copy.sync_status)}</dd>
        </div>
        <div>
          <dt>最后保存</dt>
          <dd>{date_display(working_copy.updated_at)}</dd>
        </div>
        <div>
          <dt>最后同步</dt>
          <dd>{date_display(working_copy.synced_at)}</dd>
        </div>
      </dl>
    </section>
  );
});

interface SideColumnProps extends SupplierPanelProps, RecordPanelProps {
  status_message: string;
}

export function SideColumn(props: SideColumnProps) {
  return (
    <aside className="side-column">
      <SupplierPanel
        session={props.session}
        email_input={props.email_input}
        password_input={props.password_input}
        signing_in={props.signing_in}
        actions={props.actions}
      />
      <ImagePanel working_copy={props.working_copy} actions={props.actions} />
      <StatusPanel status_message={props.status_message} working_copy={props.working_copy} />
    </aside>
  );
}
