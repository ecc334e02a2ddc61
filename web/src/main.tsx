import './styles.css';

const root = document.getElementById('root');
if (root) root.textContent = '商家商品发布管理后台';
