// Page-module test files share their worker's process (and jsdom): each starts from fresh
// modules and empty storage, as it would in a process of its own.
import { vi } from 'vitest';

vi.resetModules();
vi.useRealTimers();
if (typeof localStorage !== 'undefined') localStorage.clear();
if (typeof sessionStorage !== 'undefined') sessionStorage.clear();
if (typeof document !== 'undefined') document.body.replaceChildren();
