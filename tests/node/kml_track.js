// Prints what an independent KML reader (togeojson over an XML DOM) sees in a
// Google Earth file: one line per feature "type coordinates times", then the
// first and last coordinate "lon lat alt" and time of the first feature.
// Exits with 1 and the reason when the file does not parse.
'use strict';
const fs = require('fs');
const { DOMParser } = require('@xmldom/xmldom');
const toGeoJSON = require('@tmcw/togeojson');

let collection;
try {
  const errors = [];
  const dom = new DOMParser({ onError: (level, message) => { if (level !== 'warning') errors.push(message); } })
    .parseFromString(fs.readFileSync(process.argv[2], 'utf8'), 'text/xml');
  if (errors.length > 0) throw new Error(errors.join('; '));
  collection = toGeoJSON.kml(dom);
} catch (error) {
  console.log(`refused: ${error.message}`);
  process.exit(1);
}
const lines = [];
for (const feature of collection.features) {
  const geometry = feature.geometry || { type: 'none', coordinates: [] };
  const times = (feature.properties.coordinateProperties || {}).times || [];
  lines.push(`${geometry.type} ${geometry.coordinates.length} ${times.length}`);
}
const first = collection.features[0];
if (first && first.geometry && first.geometry.coordinates.length > 0) {
  const c = first.geometry.coordinates;
  const times = (first.properties.coordinateProperties || {}).times || [];
  lines.push(c[0].join(' '));
  lines.push(c[c.length - 1].join(' '));
  lines.push(`${times[0]} ${times[times.length - 1]}`);
}
console.log(lines.join('\n'));
