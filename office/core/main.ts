const root = document.getElementById('app');
if (!root) throw new Error('Application root not found');
root.textContent = 'Tellaro';
