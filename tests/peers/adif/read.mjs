// Reads an ADIF file with adif-parser-ts and prints its header and records as JSON, field names in capitals.
// The file is handed over one character per byte, so the parser's field lengths count bytes; each value is
// then decoded as UTF-8.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { AdifParser } = require('adif-parser-ts');

const bytes = readFileSync(process.argv[2]);
const parsed = AdifParser.parseAdi(bytes.toString('latin1'));
const decode = (fields) =>
  Object.fromEntries(
    Object.entries(fields ?? {}).map(([k, v]) => [k.toUpperCase(), Buffer.from(v, 'latin1').toString('utf8')]));
process.stdout.write(JSON.stringify({ header: decode(parsed.header), records: (parsed.records ?? []).map(decode) }));
