// Setup of every browser test file: the tills log to their own files, so a failure names them
// (and keeps their folders), and a file that ended well leaves nothing behind.
import { afterAll, afterEach } from 'vitest';
import type { RunnerTask } from 'vitest';
import { fileOfTillsEnded, keepTillsForFailure, manageTillFolders } from './till';

manageTillFolders();

let reported = false;

function report(what: string) {
	const logs = keepTillsForFailure();
	if (logs.length === 0) return;
	reported = true;
	console.error(`${what} failed; the till's log: ${logs.join(', ')}`);
}

const failed = (task: RunnerTask): boolean =>
	task.result?.state === 'fail' || ('tasks' in task && task.tasks.some(failed));

afterEach(({ task }) => {
	if (task.result?.state === 'fail') report(`"${task.name}"`);
});

afterAll((file) => {
	// A hook's failure (a till that would not start, a beforeAll step) has no test to follow.
	if (!reported && failed(file)) report(file.name);
	fileOfTillsEnded();
});
