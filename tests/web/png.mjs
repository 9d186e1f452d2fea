// The PNG files of the tests: the native screenshots (8-bit indexed) read
// back as RGBA, and RGBA screens written out when two of them differ.
import zlib from "node:zlib";

const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

// Reads an 8-bit PNG, indexed (with PLTE), grey, RGB or RGBA, not interlaced.
// Returns {width, height, rgba}.
export function decodePng(bytes) {
    if (!bytes.subarray(0, 8).equals(signature)) throw new Error("not a PNG file");
    let at = 8, width = 0, height = 0, depth = 0, type = 0, interlace = 0, palette = null;
    const data = [];
    while (at + 8 <= bytes.length) {
        const length = bytes.readUInt32BE(at), name = bytes.toString("latin1", at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (name === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            [depth, type] = [body[8], body[9]];
            interlace = body[12];
        } else if (name === "PLTE") {
            palette = body;
        } else if (name === "IDAT") {
            data.push(body);
        } else if (name === "IEND") {
            break;
        }
        at += 12 + length;
    }
    const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[type];
    if (depth !== 8 || !channels || interlace || (type === 3 && !palette))
        throw new Error(`an unsupported PNG (depth ${depth}, colour type ${type}, interlace ${interlace})`);
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels, rows = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = rows.subarray(y * stride, (y + 1) * stride), up = y ? rows.subarray((y - 1) * stride, y * stride) : null;
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? out[i - channels] : 0, b = up ? up[i] : 0, c = up && i >= channels ? up[i - channels] : 0;
            let p = line[i];
            if (filter === 1) p += a;
            else if (filter === 2) p += b;
            else if (filter === 3) p += (a + b) >> 1;
            else if (filter === 4) {
                const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
                p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (filter !== 0) throw new Error(`a bad PNG filter ${filter}`);
            out[i] = p & 255;
        }
    }
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
        let rgb;
        if (type === 3) rgb = palette.subarray(rows[i] * 3, rows[i] * 3 + 3);
        else if (type === 0) rgb = [rows[i], rows[i], rows[i]];
        else rgb = rows.subarray(i * channels, i * channels + 3);
        rgba.set(rgb, i * 4);
        rgba[i * 4 + 3] = type === 6 ? rows[i * 4 + 3] : 255;
    }
    return { width, height, rgba };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function chunk(name, body) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(name, 4, "latin1");
    let crc = 0xffffffff;
    for (const b of Buffer.concat([head.subarray(4), body])) crc = crcTable[(crc ^ b) & 255] ^ (crc >>> 8);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 0);
    return Buffer.concat([head, body, tail]);
}

// Writes {width, height, rgba} as an RGBA PNG.
export function encodePng({ width, height, rgba }) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 6, 0, 0, 0], 8);
    const raw = Buffer.alloc((width * 4 + 1) * height);
    for (let y = 0; y < height; ++y)
        Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
    return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// How two screens differ: null when equal, else {count, first: {x, y, want, got}}.
export function compareScreens(want, got) {
    if (want.width !== got.width || want.height !== got.height)
        return { count: want.width * want.height, size: `${got.width}x${got.height} instead of ${want.width}x${want.height}` };
    let count = 0, first = null;
    for (let i = 0; i < want.width * want.height; ++i) {
        const p = i * 4;
        // Only the colour counts; an opaque screen's alpha says nothing.
        if (want.rgba[p] !== got.rgba[p] || want.rgba[p + 1] !== got.rgba[p + 1] || want.rgba[p + 2] !== got.rgba[p + 2]) {
            if (!first) first = { x: i % want.width, y: Math.floor(i / want.width), want: [...want.rgba.subarray(p, p + 3)], got: [...got.rgba.subarray(p, p + 3)] };
            ++count;
        }
    }
    return count ? { count, first } : null;
}
