// Page-module test files share their worker's process (and jsdom): each starts from fresh
// modules and empty storage, as it would in a process of its own.
import { vi } from 'vitest';

vi.resetModules();
vi.useRealTimers();
localStorage.clear();
sessionStorage.clear();
document.body.replaceChildren();
