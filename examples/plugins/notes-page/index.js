// Page plugin example: the "Quick notes" tab keeps short lines (in data/lines.json inside this
// plugin's folder); "qn" in the search box lists them, "qn milk" finds those holding "milk", and
// Enter copies the chosen line.
const ID = 'notes-page';

Tulvo.register({
  id: ID,
  keywords: ['qn'],
  async search(query) {
    const words = query.slice(2).trim().toLowerCase();
    let lines = [];
    try {
      lines = JSON.parse((await Tulvo.readFile(ID, 'data/lines.json')) || '[]');
    } catch {}
    const hits = lines.filter((l) => typeof l === 'string' && l.toLowerCase().includes(words));
    if (!hits.length)
      return [{ name: words ? 'No quick note holds "' + words + '"' : 'No quick notes yet',
                desc: 'Add lines in the Quick notes tab', path: '', icon: 'note', category: 'info' }];
    return hits.map((l) => ({ name: l, desc: 'Quick note · Enter copies it', path: l, icon: 'note', category: 'calc' }));
  },
});
