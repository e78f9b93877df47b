// Tam Boa cloud hook. Stand-in: it reads nothing and posts nothing, so a
// cloud session's hooks end at once; the sender that spools and posts the
// facts to the relay service is still to come.
'use strict';
process.exitCode = 0;
