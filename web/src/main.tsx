import { createRoot } from 'react-dom/client';
import { load_library, unreadable_library_notice } from './model/library_store';
import { load_session } from './model/session_store';
import { secret_store } from './native/secret_store';
import { storage_room } from './native/storage_room';
import { WorkbenchScreen } from './screen/WorkbenchScreen';
import type { WorkbenchStart } from './screen/workbench_state';
import './styles.css';

// Everything the first drawing needs comes from local storage. The token of a stored sign-in comes from the secret
// store, which may wait on an unlock prompt for as long as the user leaves it open, so the screen takes it when it comes.
function start(): WorkbenchStart {
  const library = load_library();
  const notice = unreadable_library_notice();
  const store = secret_store();
  return { library, ...load_session(store), store, room: storage_room(), notice };
}

const root = document.getElementById('root');
if (root) createRoot(root).render(<WorkbenchScreen start={start()} />);
