// The client's own failure texts, shown to the user as they stand.
export const LOGIN_FAILED = '供应商登录失败。';
export const SYNC_FAILED = '同步失败，请检查供应商账号和商品资料。';
export const NOTHING_TO_SYNC = '没有可同步的商品，请至少填写商品名称和基础价格。';
export const SESSION_WITHOUT_TOKEN = '登录信息缺少访问令牌，请退出后重新登录供应商账号。';
