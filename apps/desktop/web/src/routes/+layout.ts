// Pages render in the webview only; every route's shell is built ahead.
export const ssr = false;
export const prerender = true;
export const trailingSlash = 'never';
