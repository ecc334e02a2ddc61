import type { SecretStore } from '../model/ports';
import { call_host, host_bridge_present } from './host_bridge';

export function window_secret_store(): SecretStore {
  let token: string | null = null;
  return {
    kind: 'window',
    read: async () => token,
    write: async (value) => {
      token = value;
    },
    clear: async () => {
      token = null;
    },
  };
}

/** The operating system's secret store, through the host. */
export function host_secret_store(): SecretStore {
  return {
    kind: 'protected',
    read: async () => {
      const token = await call_host('read_token');
      return typeof token === 'string' ? token : null;
    },
    write: async (token) => {
      await call_host('store_token', { token });
    },
    clear: async () => {
      await call_host('clear_token');
    },
  };
}

let chosen: SecretStore | null = null;

/** The store the page uses, chosen once. */
export function secret_store(): SecretStore {
  chosen ??= host_bridge_present() ? host_secret_store() : window_secret_store();
  return chosen;
}
