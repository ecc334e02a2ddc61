// The client's own failure texts, shown to the user as they stand.
export const LOGIN_FAILED = '供应商登录失败。';
export const SYNC_FAILED = '同步失败，请检查供应商账号和商品资料。';
export const NOTHING_TO_SYNC = '没有可同步的商品，请至少填写商品名称和基础价格。';
export const SESSION_WITHOUT_TOKEN = '登录信息缺少访问令牌，请退出后重新登录供应商账号。';

/** The failure of a request that the service kept past its time limit. */
export function no_answer_text(time_limit_ms: number): string {
  return `供应商服务在 ${time_limit_ms / 1000} 秒内没有响应，请检查网络后重试。`;
}
