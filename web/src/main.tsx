import { createRoot } from 'react-dom/client';
import { load_library, unreadable_library_notice } from './model/library_store';
import { load_session } from './model/session_store';
import { secret_store, window_secret_store } from './native/secret_store';
import { WorkbenchScreen } from './screen/WorkbenchScreen';
import type { WorkbenchStart } from './screen/use_workbench';
import './styles.css';

async function start(): Promise<WorkbenchStart> {
  const library = load_library();
  const notice = unreadable_library_notice();
  // The screen waits for the secret store, so that a stored sign-in shows as signed in on the first drawing. A store
  // or session that cannot be reached counts as signed out rather than keeping the screen from appearing.
  const store = await secret_store().catch(() => window_secret_store());
  const session = await load_session(store).catch(() => null);
  return { library, session, store, notice };
}

const root = document.getElementById('root');
if (root) {
  void start().then((screen) => createRoot(root).render(<WorkbenchScreen start={screen} />));
}
