// Logo markup for an id, the initials drawing for ids without a logo, and
// the one markup setter that every built-in drawing goes through.
import { LOGOS } from './logos';

const SVG_NS = 'http://www.w3.org/2000/svg';

function escapeXml(value: string): string {
  return value.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** Up to two initials of an id split at "-", "_" and white space; "?" for none. */
export function initialsOf(id: string): string {
  const parts = id.split(/[-_\s]+/u).filter((p) => p.length > 0);
  const joined = parts.map((p) => (Array.from(p)[0] ?? '').toUpperCase()).join('');
  const two = Array.from(joined).slice(0, 2).join('');
  return two || '?';
}

export function initialsMarkup(id: string): string {
  const letters = initialsOf(id);
  const size = Array.from(letters).length === 2 ? '9.5' : '12';
  return (
    `<svg xmlns="${SVG_NS}" viewBox="0 0 24 24">` +
    `<text x="12" y="12" text-anchor="middle" dominant-baseline="central" ` +
    `font-family="system-ui, sans-serif" font-weight="700" font-size="${size}" fill="currentColor">` +
    `${escapeXml(letters)}</text></svg>`
  );
}

export function brandLogoMarkup(id: string | null | undefined): string {
  if (!id) return '';
  return Object.prototype.hasOwnProperty.call(LOGOS, id) ? LOGOS[id] : initialsMarkup(id);
}

// Only our own constant drawings come here, but the setter still refuses
// anything that could run: markup with a script or an event attribute is
// not even parsed (the parser would already ask to compile the handler),
// and foreign content and links out of the drawing are dropped.
const RUNNABLE = /<\s*script|[\s"'/]on[a-z]+\s*=/i;
const REFUSED_ELEMENTS = new Set(['script', 'foreignobject', 'iframe', 'object', 'embed', 'use', 'image', 'a']);

function clean(node: Element): void {
  for (const child of Array.from(node.children)) {
    if (REFUSED_ELEMENTS.has(child.localName.toLowerCase())) child.remove();
    else clean(child);
  }
  for (const attr of Array.from(node.attributes)) {
    const name = attr.name.toLowerCase();
    if (name.startsWith('on') || name === 'href' || name.endsWith(':href')) node.removeAttribute(attr.name);
  }
}

function parse(markup: string): Node[] {
  if (!markup || RUNNABLE.test(markup)) return [];
  const doc = new DOMParser().parseFromString(`<svg xmlns="${SVG_NS}">${markup}</svg>`, 'image/svg+xml');
  const root = doc.documentElement;
  if (root.localName !== 'svg' || doc.getElementsByTagName('parsererror').length > 0) return [];
  clean(root);
  return Array.from(root.childNodes).map((n) => document.importNode(n, true));
}

const lastSet = new WeakMap<Element, string>();

/** Replaces the element's content with the drawing the markup describes;
 *  the same text as last time leaves the content alone. */
export function setMarkup(element: Element, markup: string): void {
  if (lastSet.get(element) === markup) return;
  lastSet.set(element, markup);
  element.replaceChildren(...parse(markup));
}

/** `use:markup={text}` on an element: its content follows the text. */
export function markup(element: Element, text: string) {
  setMarkup(element, text);
  return { update: (next: string) => setMarkup(element, next) };
}
