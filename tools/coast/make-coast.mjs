// Builds the embedded coastline tables of the world map,
// resources/coast/coastcounts.bin and resources/coast/coastpoints.bin, from
// the Natural Earth 1:110 million land outlines (public domain) as world-atlas
// ships them in TopoJSON (see package.json). Run through tools/make_coast.sh,
// which installs the packages first.
//
// The tables (all integers little-endian):
//   coastcounts.bin: one int32 per polyline, the number of its points;
//   coastpoints.bin: the points of every polyline in order, each an int16
//                    longitude x 100 then an int16 latitude x 100 (degrees).
//
// Each land outline becomes one polyline. world-atlas joins the outlines
// that Natural Earth cuts at the date line again, so an outline may step
// straight from one side of the map to the other; such a step is replaced by
// its two ends on the date line (180 and -180 at the latitude where the coast
// crosses it), so that the line reaches the map's edge on both sides and the
// map starts a new piece of it there. Edges that run along the date line
// itself are where Natural Earth cut the land, not coast: the outline is
// broken there instead.

import { createRequire } from 'node:module';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const topojson = require('topojson-client');
const topology = require('world-atlas/land-110m.json');

const here = dirname(fileURLToPath(import.meta.url));
const outDir = join(here, '..', '..', 'resources', 'coast');

// Longitude difference b - a brought into (-180, 180].
function wrapDelta(d) {
    while (d > 180) d -= 360;
    while (d <= -180) d += 360;
    return d;
}

const onDateLine = (lon) => Math.abs(Math.abs(lon) - 180) < 1e-9;

// One closed outline in, the coast pieces it gives out: arrays of
// [longitude, latitude] in -180..180, a crossing of the date line written as
// the two edge points.
function coastPieces(ring) {
    // Unwrapped longitudes: each step is the short way round.
    const points = [];
    let u = ring[0][0];
    for (let i = 0; i < ring.length; ++i) {
        if (i > 0)
            u += wrapDelta(ring[i][0] - ring[i - 1][0]);
        points.push([u, ring[i][1]]);
    }

    // Segments in order; an edge along a cut line breaks the outline.
    const segments = [];
    let cutAt = -1;
    for (let i = 0; i + 1 < points.length; ++i) {
        const [ua, va] = points[i], [ub, vb] = points[i + 1];
        const artificial = onDateLine(ring[i][0]) && onDateLine(ring[i + 1][0]) && Math.abs(ua - ub) < 1e-9;
        segments.push({ a: [ua, va], b: [ub, vb], artificial });
        if (artificial && cutAt < 0)
            cutAt = i;
    }

    // A closed outline with a cut starts just after its first cut.
    const ordered = cutAt < 0 ? segments : segments.slice(cutAt + 1).concat(segments.slice(0, cutAt + 1));

    const pieces = [];
    let current = [];
    const finish = () => {
        if (current.length >= 2)
            pieces.push(current);
        current = [];
    };

    // The longitude of an unwrapped value; a value on the cut line belongs to
    // the side given (+1 east edge 180, -1 west edge -180).
    const longitudeOf = (uu, side) => {
        let lon = ((uu + 180) % 360 + 360) % 360 - 180;
        if (Math.abs(lon + 180) < 1e-9 || Math.abs(lon - 180) < 1e-9)
            lon = side > 0 ? 180 : -180;
        return lon;
    };

    for (const s of ordered) {
        if (s.artificial) {
            finish();
            continue;
        }

        const [ua, va] = s.a, [ub, vb] = s.b;
        const direction = ub > ua ? 1 : -1;

        // A segment that leaves the date line starts on the edge it leaves
        // from: going east, the west edge. When the line arrived there on the
        // other edge, it steps across.
        const start = [longitudeOf(ua, -direction), va];
        const last = current[current.length - 1];
        if (!last || last[0] !== start[0] || last[1] !== start[1])
            current.push(start);

        // Cut lines strictly inside the segment, or at its far end.
        const lo = Math.min(ua, ub), hi = Math.max(ua, ub);
        const cuts = [];
        for (let k = Math.ceil((lo - 180) / 360); 180 + 360 * k <= hi; ++k) {
            const c = 180 + 360 * k;
            if (c > lo && c < hi)
                cuts.push(c);
        }
        if (direction < 0)
            cuts.reverse();

        for (const c of cuts) {
            const v = va + (vb - va) * (c - ua) / (ub - ua);
            current.push([longitudeOf(c, direction), v]);
            current.push([longitudeOf(c, -direction), v]);
        }

        // The far end takes the edge it was reached on: going east, the east
        // edge.
        current.push([longitudeOf(ub, direction), vb]);
    }

    finish();
    return pieces;
}

const land = topojson.feature(topology, topology.objects.land);
const polylines = [];

for (const feature of land.features) {
    const geometry = feature.geometry;
    const polygons = geometry.type === 'Polygon' ? [geometry.coordinates] : geometry.coordinates;

    for (const polygon of polygons)
        for (const ring of polygon)
            for (const piece of coastPieces(ring)) {
                // Hundredths of a degree, without repeats.
                const rounded = [];
                for (const [lon, lat] of piece) {
                    const p = [Math.round(lon * 100), Math.round(lat * 100)];
                    const last = rounded[rounded.length - 1];
                    if (!last || last[0] !== p[0] || last[1] !== p[1])
                        rounded.push(p);
                }
                if (rounded.length >= 2)
                    polylines.push(rounded);
            }
}

const total = polylines.reduce((n, line) => n + line.length, 0);
const counts = Buffer.alloc(4 * polylines.length);
const points = Buffer.alloc(4 * total);

let at = 0;
polylines.forEach((line, i) => {
    counts.writeInt32LE(line.length, 4 * i);
    for (const [lon, lat] of line) {
        if (lon < -18000 || lon > 18000 || lat < -9000 || lat > 9000)
            throw new Error(`point out of range: ${lon}, ${lat}`);
        points.writeInt16LE(lon, at);
        points.writeInt16LE(lat, at + 2);
        at += 4;
    }
});

mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'coastcounts.bin'), counts);
writeFileSync(join(outDir, 'coastpoints.bin'), points);

const lats = polylines.flat().map((p) => p[1] / 100);
const crossings = polylines.reduce((n, line) =>
    n + line.slice(1).filter((p, i) => Math.abs(p[0] - line[i][0]) > 18000).length, 0);
console.log(`${polylines.length} polylines, ${total} points, latitudes ${Math.min(...lats)}..${Math.max(...lats)}, ` +
            `${crossings} date-line crossings -> ${outDir}`);
