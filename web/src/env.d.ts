declare const __SUPPLIER_BASE_URL__: string;
