import { textsReady } from '$lib/i18n/translations.svelte';

// Pages render in the webview only; every route's shell is built ahead.
export const ssr = false;
export const prerender = true;
export const trailingSlash = 'never';

// A page draws in its language from the first frame: its table comes first.
export async function load(): Promise<Record<string, never>> {
  await textsReady;
  return {};
}
