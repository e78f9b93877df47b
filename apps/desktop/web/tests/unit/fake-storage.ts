// Local storage for the unit tests: a map, and a switch that makes every
// call throw as a webview that denies storage does.
export class FakeStorage {
  items = new Map<string, string>();
  broken = false;
  getItem(key: string) {
    if (this.broken) throw new Error('denied');
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.broken) throw new Error('denied');
    this.items.set(key, value);
  }
  removeItem(key: string) {
    if (this.broken) throw new Error('denied');
    this.items.delete(key);
  }
}
