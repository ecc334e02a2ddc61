const NBSP = '\u00a0';

/** The digits of a non-negative double's shortest decimal text, split at the decimal point, never in exponent form. */
function plain_digits(magnitude: number): { whole: string; fraction: string } {
  const match = /^(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(String(magnitude));
  if (!match) return { whole: '0', fraction: '' };
  let digits = match[1] + (match[2] ?? '');
  let point = match[1].length + Number(match[3] ?? 0);
  if (point <= 0) {
    digits = '0'.repeat(1 - point) + digits;
    point = 1;
  }
  if (point > digits.length) digits += '0'.repeat(point - digits.length);
  return { whole: digits.slice(0, point), fraction: digits.slice(point) };
}

/** Hundredths of the magnitude, rounded half away from zero on its shortest decimal form. */
function rounded_cents(magnitude: number): bigint {
  const { whole, fraction } = plain_digits(magnitude);
  const padded = fraction.padEnd(3, '0');
  const cents = BigInt(whole + padded.slice(0, 2));
  return padded[2] >= '5' ? cents + 1n : cents;
}

function grouped(whole: string): string {
  if (whole.length < 5) return whole;
  return whole.replace(/\B(?=(\d{3})+$)/g, '.');
}

/** A euro amount as Spain writes it: 12.345,67 €, groups only from five integer digits, the sign kept for negative zero. */
export function format_money(amount: unknown): string {
  const value = typeof amount === 'number' && Number.isFinite(amount) ? amount : 0;
  const negative = value < 0 || Object.is(value, -0);
  const cents = rounded_cents(Math.abs(value)).toString().padStart(3, '0');
  const whole = cents.slice(0, -2).replace(/^0+(?=\d)/, '');
  return `${negative ? '-' : ''}${grouped(whole)},${cents.slice(-2)}${NBSP}€`;
}
