#!/usr/bin/python3
"""Compares the converted detector (ONNX, run by OpenCV's dnn) with the original TensorFlow.js
graph (run by tools/run_tfjs_detector.mjs under Node) on the same inputs, and prints the largest
absolute difference of each output.

Usage: verify_detector.py MODEL_JSON MODEL_ONNX NODE_FOLDER IMAGE...
NODE_FOLDER holds node_modules/@tensorflow/tfjs. Each image is read by OpenCV, turned to RGB
and resized to 512 x 512; the same float input goes to both.
Needs Debian's python3-opencv and python3-numpy, and node (tools/verify_detector_packages.txt,
installed when missing).
"""
import os
import subprocess
import sys
import tempfile

# The packages of this tool alone, installed when missing, before their modules are imported.
_here = os.path.dirname(os.path.abspath(__file__))
subprocess.run([os.path.join(_here, "..", "scripts", "install-packages"),
                os.path.join(_here, "verify_detector_packages.txt")], check=True)

import cv2
import numpy as np


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    model_json, model_onnx, node_folder, images = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_tfjs_detector.mjs")
    net = cv2.dnn.readNetFromONNX(model_onnx)
    worst = {"keypoints": 0.0, "wh": 0.0}
    with tempfile.TemporaryDirectory() as tmp:
        inputs = []
        for i, path in enumerate(images):
            bgr = cv2.imread(path, cv2.IMREAD_COLOR)
            if bgr is None:
                sys.exit(f"cannot read {path}")
            rgb = cv2.resize(bgr[:, :, ::-1], (512, 512), interpolation=cv2.INTER_AREA).astype(np.float32)
            raw = os.path.join(tmp, f"in{i}.f32")
            np.ascontiguousarray(rgb[None]).tofile(raw)
            inputs.append((path, raw, rgb))
        subprocess.run(["node", runner, os.path.abspath(model_json)] + [r for _, r, _ in inputs], cwd=node_folder,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for path, raw, rgb in inputs:
            net.setInput(np.ascontiguousarray(rgb.transpose(2, 0, 1)[None]))
            ours = dict(zip(["keypoints", "wh"], net.forward(["keypoints", "wh"])))
            line = [os.path.basename(path)]
            for name, channels in (("keypoints", 80), ("wh", 4)):
                theirs = np.fromfile(raw.replace(".f32", f".{name}.f32"), np.float32).reshape(1, 128, 128, channels)
                diff = float(np.abs(ours[name] - theirs.transpose(0, 3, 1, 2)).max())
                worst[name] = max(worst[name], diff)
                line.append(f"{name} max |diff| {diff:.2e} (range {theirs.min():.3g}..{theirs.max():.3g})")
            print("  ".join(line))
    print(f"largest difference: keypoints {worst['keypoints']:.2e}, wh {worst['wh']:.2e}")


if __name__ == "__main__":
    main()
