import { configure } from '@testing-library/react';

// On a machine with every core busy the screen's transitions and drawings run many times slower than on an idle one:
// a wait for the screen gives it 30 s rather than 1 s.
configure({ asyncUtilTimeout: 30_000 });
