// Runs a CTR Google Maps script against stand-ins of the Maps API whose path
// decoder is an independent one, and prints one line per polygon:
// "name|altLow|altHigh|lat,lon lat,lon ...". Exits with 1 when the script fails.
'use strict';
const fs = require('fs');
const vm = require('vm');
const { decode } = require('@googlemaps/polyline-codec');

const polygons = [];
const google = {
  maps: {
    Polygon: function Polygon(options) { this.options = options; },
    LatLng: function LatLng(lat, lng) { this.lat = lat; this.lng = lng; },
    LatLngBounds: function LatLngBounds(sw, ne) { this.sw = sw; this.ne = ne; },
    geometry: { encoding: { decodePath: (text) => decode(text, 5) } },
  },
};
const infos = [];
const context = {
  google,
  polygons,
  infoBox: {},
  attachPolygonInfoBox: (polygon, box, html) => infos.push(html),
};
try {
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(process.argv[2], 'utf8') + '\naddAirspace({});', context);
} catch (error) {
  console.log(`refused: ${error.message}`);
  process.exit(1);
}
polygons.forEach((p, i) => {
  const path = p.options.path.map(([lat, lon]) => `${lat.toFixed(5)},${lon.toFixed(5)}`).join(' ');
  console.log(`${infos[i]}|${p.altLow}|${p.altHigh}|${path}`);
});
