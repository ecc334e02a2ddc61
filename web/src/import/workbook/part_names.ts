/** Package part names compare without regard to ASCII case (and only ASCII case). */
export function fold_case(name: string): string {
  return name.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
}
