// PNG files.

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// [width, height] of a PNG file; throws on anything else.
export function pngSize(png) {
  if (png.length < 24 || !png.subarray(0, 8).equals(SIGNATURE) || png.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`not a PNG file (${png.length} bytes)`);
  }
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}
