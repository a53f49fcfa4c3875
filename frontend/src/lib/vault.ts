// Pure rules of the vault view.

export interface MasterRules {
  length: boolean;
  upper: boolean;
  lower: boolean;
  digit: boolean;
}

/** Which of the back end's master-password rules `pw` meets: 12 code points, an ASCII upper-case
 *  letter, an ASCII lower-case letter and an ASCII digit (letters outside ASCII count for none). */
export function masterRules(pw: string): MasterRules {
  return {
    length: Array.from(pw).length >= 12,
    upper: /[A-Z]/.test(pw),
    lower: /[a-z]/.test(pw),
    digit: /[0-9]/.test(pw),
  };
}

export function meetsAll(r: MasterRules): boolean {
  return r.length && r.upper && r.lower && r.digit;
}

/** "1 password" / "N passwords" in the page language. */
export function countText(n: number, one: string, many: string): string {
  return n === 1 ? one : many.replace('{n}', String(n));
}
