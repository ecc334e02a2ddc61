// A test page's script: puts the supplier client on `window`, so that browser tests drive it in a real web view.
import { supplier_login, sync_products, type SyncTimeLimit } from '../../src/supplier/client';

export interface Outcome {
  ok: boolean;
  value?: unknown;
  message?: string;
}

function settle(work: Promise<unknown>): Promise<Outcome> {
  return work.then(
    (value) => ({ ok: true, value }),
    (error: unknown) => ({ ok: false, message: error instanceof Error ? error.message : String(error) }),
  );
}

const supplier_client = {
  login: (email: string, password: string, time_limit_ms?: number) =>
    settle(supplier_login(email, password, time_limit_ms)),
  sync: (session: unknown, library: Parameters<typeof sync_products>[1], time_limit?: SyncTimeLimit) =>
    settle(sync_products(session, library, time_limit)),
};

declare global {
  interface Window {
    supplier_client: typeof supplier_client;
  }
}

window.supplier_client = supplier_client;
