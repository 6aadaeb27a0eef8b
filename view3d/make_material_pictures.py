#!/usr/bin/python3
"""Makes the material pictures the 3D view ships (data/BitmapTextures).

Procedural, so that every picture is our own: wood from distorted growth rings
with fine grain streaks, plastic as a flat colour with a faint mottle. Seeded,
so that running it again gives the same files.

    /usr/bin/python3 view3d/make_material_pictures.py data/BitmapTextures
"""
import os
import sys

import numpy as np
from PIL import Image

SIZE = 256


def wood(seed, light, dark, ring_count):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:SIZE, 0:SIZE] / SIZE
    # Low-frequency wobble bends the rings; the grain runs along y.
    wobble = sum(rng.uniform(0.01, 0.04) * np.sin(2 * np.pi * (f * y + rng.uniform())) for f in (1, 2, 3))
    distance = np.abs(x - 0.5 + wobble) * ring_count + 0.4 * y
    rings = (np.sin(2 * np.pi * distance) + 1) / 2
    rings = rings ** 3
    streaks = rng.normal(0, 1, SIZE)[np.newaxis, :].repeat(SIZE, axis=0) * 0.05
    t = np.clip(rings * 0.8 + streaks + rng.normal(0, 0.02, (SIZE, SIZE)), 0, 1)[..., np.newaxis]
    rgb = np.array(light) * (1 - t) + np.array(dark) * t
    return Image.fromarray(rgb.clip(0, 255).astype(np.uint8), "RGB")


def plastic(seed, colour):
    rng = np.random.default_rng(seed)
    noise = rng.normal(0, 1, (SIZE // 16, SIZE // 16))
    mottle = np.array(Image.fromarray(((noise + 3) * 40).clip(0, 255).astype(np.uint8)).resize((SIZE, SIZE),
                                                                                                 Image.BICUBIC))
    shade = (mottle.astype(float) / 255 - 0.5) * 0.08 + 1
    rgb = np.array(colour, dtype=float)[np.newaxis, np.newaxis, :] * shade[..., np.newaxis]
    return Image.fromarray(rgb.clip(0, 255).astype(np.uint8), "RGB")


PICTURES = {
    "01_Woods": {
        "Cherry": lambda: wood(1, (196, 120, 80), (130, 62, 38), 9),
        "Maple": lambda: wood(2, (236, 210, 166), (200, 160, 110), 12),
        "Oak": lambda: wood(3, (210, 168, 110), (150, 104, 58), 7),
        "Walnut": lambda: wood(4, (130, 90, 60), (70, 44, 28), 10),
    },
    "02_Plastics": {
        "Black": lambda: plastic(5, (40, 40, 42)),
        "Blue": lambda: plastic(6, (40, 90, 180)),
        "Red": lambda: plastic(7, (190, 40, 40)),
        "White": lambda: plastic(8, (236, 236, 232)),
    },
}


def main(folder):
    for sub, pictures in PICTURES.items():
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        for name, make in pictures.items():
            make().save(os.path.join(folder, sub, name + ".jpg"), quality=85, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data/BitmapTextures")
