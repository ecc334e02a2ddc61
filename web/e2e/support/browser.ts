import { chromium, type Browser, type BrowserContext } from 'playwright-core';

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

// Without the background-networking flags Chromium keeps reaching for hosts this machine cannot reach.
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Debian's Chromium, headless; Playwright gives every launch a fresh, empty profile. */
export function launch_browser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
}

/** A browser whose profile lives in `profile_dir`, for runs that must find their local storage again after a restart. */
export function launch_with_profile(profile_dir: string): Promise<BrowserContext> {
  return chromium.launchPersistentContext(profile_dir, { executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
}
