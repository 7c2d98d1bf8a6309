// Runs the TensorFlow.js CenterNet graph model on raw inputs, for comparison with the ONNX file
// made by convert_detector.py.
// Usage: node run_tfjs_detector.mjs MODEL_JSON INPUT.f32... (each input [1, 512, 512, 3] NHWC)
// Writes INPUT.keypoints.f32 ([1, 128, 128, 80]) and INPUT.wh.f32 ([1, 128, 128, 4]) beside each.
// @tensorflow/tfjs is resolved from the working folder's node_modules.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(join(process.cwd(), 'noop.js'));
const tf = require('@tensorflow/tfjs');

const [jsonPath, ...inputs] = process.argv.slice(2);
const model = JSON.parse(readFileSync(jsonPath, 'utf8'));
const weightSpecs = model.weightsManifest.flatMap((g) => g.weights);
const bins = model.weightsManifest.flatMap((g) => g.paths.map((p) => readFileSync(join(dirname(jsonPath), p))));
const all = Buffer.concat(bins);
const weightData = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);

await tf.setBackend('cpu');
const graph = await tf.loadGraphModel(tf.io.fromMemory({ modelTopology: model.modelTopology, weightSpecs, weightData }));
for (const input of inputs) {
  const raw = readFileSync(input);
  const data = new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4);
  const x = tf.tensor4d(data, [1, 512, 512, 3]);
  const [k, wh] = await graph.executeAsync(x, ['tower_0/keypoints', 'tower_0/wh']);
  writeFileSync(input.replace(/\.f32$/, '.keypoints.f32'), Buffer.from((await k.data()).buffer));
  writeFileSync(input.replace(/\.f32$/, '.wh.f32'), Buffer.from((await wh.data()).buffer));
  tf.dispose([x, k, wh]);
}
