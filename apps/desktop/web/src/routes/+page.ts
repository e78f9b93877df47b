// "/" has no shell of its own: the fallback index.html starts it, as it
// does every path that is not a file.
export const prerender = false;
