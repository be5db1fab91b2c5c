// Browser entry for the WebKitGTK capture test: an animated WebGL canvas with a
// preserved drawing buffer, as the office's engine makes it, and the office's
// capture service polling the companion through the page's own origin.
import { CaptureService } from '../../office/app/capture/capture-service';
import { installCompanionAccess } from '../../office/app/companion-access';

// As the office does at load: the secret from the address, on every companion request.
installCompanionAccess();

const canvas = document.createElement('canvas');
canvas.width = 320;
canvas.height = 200;
document.body.append(canvas);
const gl = canvas.getContext('webgl2', { preserveDrawingBuffer: true })!;
let t = 0;
const draw = () => {
  t += 0.03;
  gl.clearColor(Math.abs(Math.sin(t)), 0.45, 0.8, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  requestAnimationFrame(draw);
};
requestAnimationFrame(draw);
new CaptureService(canvas).start();
