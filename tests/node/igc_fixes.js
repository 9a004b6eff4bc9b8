// Prints what an independent IGC parser sees in a file: the flight date, then
// one line per fix "hh:mm:ss latitude longitude pressure gnss enl" with the
// coordinates in thousandths of an arc-minute ("none" for an altitude the
// parser takes as absent, "-" without ENL). Exits with 1 and the parser's
// message when it refuses the file.
'use strict';
const fs = require('fs');
const IGCParser = require('igc-parser');

let flight;
try {
  flight = IGCParser.parse(fs.readFileSync(process.argv[2], 'utf8'));
} catch (error) {
  console.log(`refused: ${error.message}`);
  process.exit(1);
}
const lines = [`date ${flight.date}`];
for (const fix of flight.fixes) {
  const enl = fix.enl === null ? '-' : Math.round(fix.enl * 1000);
  lines.push([fix.time, Math.round(fix.latitude * 60000), Math.round(fix.longitude * 60000),
              fix.pressureAltitude ?? 'none', fix.gpsAltitude ?? 'none', enl].join(' '));
}
console.log(lines.join('\n'));
