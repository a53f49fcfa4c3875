// Script plugin example: "uuids" shows three random UUIDs; choosing one copies it.
const { randomUUID } = require('node:crypto');

const [mode, value] = process.argv.slice(2);
const upper = (value || '').trim().toLowerCase() === 'up';
if (mode === 'search') {
  const items = [1, 2, 3].map(() => {
    const id = upper ? randomUUID().toUpperCase() : randomUUID();
    return { name: id, desc: 'Copy this UUID', path: id, copyable: true };
  });
  console.log(JSON.stringify(items));
}
