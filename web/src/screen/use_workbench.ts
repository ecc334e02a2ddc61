import { useEffect, useMemo, useState } from 'react';
import { on_storage_restarted } from '../native/storage_room';
import { library_metrics, type Metrics } from './metrics';
import { workbench_runner, type WorkbenchActions } from './workbench_actions';
import { initial_state, type WorkbenchModel, type WorkbenchStart } from './workbench_state';

export interface WorkbenchState extends WorkbenchModel {
  metrics: Metrics;
  actions: WorkbenchActions;
}

/** Holds the screen's state and applies the actions' transitions to it; the metrics follow the library. */
export function useWorkbench(start: WorkbenchStart): WorkbenchState {
  const [state, set_state] = useState(() => initial_state(start));
  const [runner] = useState(() => {
    // The state of the moment, also between a transition and the drawing that shows it.
    let current = state;
    return workbench_runner(
      {
        now: () => current,
        set: (next) => {
          current = next;
          set_state(next);
        },
      },
      start,
    );
  });
  useEffect(() => runner.await_stored_token(), [runner]);
  useEffect(() => on_storage_restarted(() => runner.store_again()), [runner]);
  const metrics = useMemo(() => library_metrics(state.library), [state.library]);
  return { ...state, metrics, actions: runner.actions };
}
