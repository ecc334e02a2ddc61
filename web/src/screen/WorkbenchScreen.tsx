import { memo } from 'react';
import { CircleCheck, CloudUpload, Database, Package } from 'lucide-react';
import { Editor } from './Editor';
import { format_money } from './format_money';
import type { Metrics } from './metrics';
import { ProductList } from './ProductList';
import { SideColumn } from './SideColumn';
import { useWorkbench } from './use_workbench';
import type { WorkbenchStart } from './workbench_state';

const MetricGrid = memo(function MetricGrid({ metrics }: { metrics: Metrics }) {
  return (
    <section className="metric-grid">
      <article>
        <Database size={20} />
        <span>本地商品</span>
        <strong>{metrics.total}</strong>
      </article>
      <article>
        <CircleCheck size={20} />
        <span>可同步</span>
        <strong>{metrics.ready}</strong>
      </article>
      <article>
        <CloudUpload size={20} />
        <span>待处理</span>
        <strong>{metrics.queued}</strong>
      </article>
      <article>
        <Package size={20} />
        <span>库存估值</span>
        <strong>{format_money(metrics.value)}</strong>
      </article>
    </section>
  );
});

export function WorkbenchScreen({ start }: { start: WorkbenchStart }) {
  const state = useWorkbench(start);
  const { actions } = state;
  // The screen's texts, and the products', are Chinese: marked so, the web view's fallback draws their characters with
  // a Simplified Chinese face rather than the one it picks for no language (often Japanese). Latin text keeps its face.
  return (
    <main className="app-shell" lang="zh-CN">
      <header className="topbar">
        <div>
          <p className="eyebrow">QUORVIX MERCHANT DESKTOP</p>
          <h1>商家商品发布管理后台</h1>
          <p className="subhead">本地商品库、图片管理、Excel 导入、一键同步到线上。</p>
        </div>
        <button type="button" className="primary-action" disabled={state.syncing} onClick={() => void actions.sync_all()}>
          <CloudUpload size={20} />
          {state.syncing ? '同步中' : '同步全部'}
        </button>
      </header>
      <MetricGrid metrics={state.metrics} />
      <section className="workbench">
        <ProductList
          library={state.library}
          selected_id={state.selected_id}
          on_select={actions.select_product}
          on_new={actions.new_product}
          on_import={actions.import_products}
        />
        <Editor working_copy={state.working_copy} actions={actions} />
        <SideColumn
          session={state.supplier_session}
          email_input={state.email_input}
          password_input={state.password_input}
          signing_in={state.signing_in}
          actions={actions}
          working_copy={state.working_copy}
          status_message={state.status_message}
        />
      </section>
    </main>
  );
}
