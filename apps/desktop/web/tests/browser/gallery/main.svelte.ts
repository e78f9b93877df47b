// Mounts the gallery and gives the browser checks a handle on its inputs
// and on the markup setter.
import { flushSync, mount } from 'svelte';
import Gallery from './Gallery.svelte';
import { setMarkup } from '../../../src/lib/brand/brand-logo';
import type { Equipped } from '../../../src/lib/shared/wardrobe';

const props = $state<{ cheer: number; outfit: Equipped }>({ cheer: 0, outfit: {} });
mount(Gallery, { target: document.body, props });

(window as unknown as { __gallery: unknown }).__gallery = {
  setCheer(value: number) {
    props.cheer = value;
    flushSync();
  },
  setOutfit(value: Equipped) {
    props.outfit = value;
    flushSync();
  },
  setMarkup
};
