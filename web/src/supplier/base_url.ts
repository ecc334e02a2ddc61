/** The supplier service's origin, fixed when the page is built (SUPPLIER_BASE_URL). */
export const SUPPLIER_BASE_URL: string = __SUPPLIER_BASE_URL__;
