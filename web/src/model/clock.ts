/** The page's clock text: ISO 8601 UTC with milliseconds, such as 2025-01-31T23:30:00.000Z. */
export function now_text(): string {
  return new Date().toISOString();
}
