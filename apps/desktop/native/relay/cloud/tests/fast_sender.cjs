// A sender with the limits a test gives:
//   node fast_sender.cjs <relay.cjs> --sender <plugin root> <options JSON>
// Its command line names --sender, as a sender's does.
'use strict';

const [script, , root, options] = process.argv.slice(2);
require(script).sendLoop(root, JSON.parse(options)).then(() => process.exit(0), () => process.exit(0));
