// The checks of one test program: each is printed, and the exit status says whether any failed.
'use strict';
const path = require('path');

const root = path.resolve(__dirname, '../..');
const failures = [];
function check(ok, what) {
  console.log((ok ? 'ok     ' : 'FAILED ') + what);
  if (!ok) failures.push(what);
}
function finish() {
  console.log(failures.length ? failures.length + ' check(s) failed' : 'all checks passed');
  process.exit(failures.length ? 1 : 0);
}

// Runs a test program's checks (an async function), then says whether they passed; a throw fails the
// program with its stack.
function runChecks(body) {
  body().then(finish, (e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = {check, finish, runChecks, root};
