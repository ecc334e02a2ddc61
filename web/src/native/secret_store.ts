import type { SecretStore } from '../model/ports';
import bridge_names from './bridge_names.json';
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
      const token = await call_host(bridge_names.read_token_command);
      return typeof token === 'string' ? token : null;
    },
    write: async (token) => {
      await call_host(bridge_names.store_token_command, { [bridge_names.token_argument]: token });
    },
    clear: async () => {
      await call_host(bridge_names.clear_token_command);
    },
  };
}

let chosen: SecretStore | null = null;

/** The store the page uses, chosen once. */
export function secret_store(): SecretStore {
  chosen ??= host_bridge_present() ? host_secret_store() : window_secret_store();
  return chosen;
}
