# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screenshot shows of a control's text: its background, its ink
and their contrast, by the relative luminance of sRGB colours."""

import collections
import subprocess

from ondivox_e2e import PROMPT

LEGIBLE = 4.5


def _linear(channel):
    c = channel / 255.0
    return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    red, green, blue = rgb
    return 0.2126 * _linear(red) + 0.7152 * _linear(green) + 0.0722 * _linear(blue)


def contrast(first, second):
    lighter, darker = sorted((luminance(first), luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


class Image:
    """An RGB screenshot: width, height and a pixel lookup."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self._data = data

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self._data[at : at + 3])

    def pixels(self, box):
        x, y, w, h = box
        return [self.pixel(i, j) for j in range(max(y, 0), min(y + h, self.height))
                for i in range(max(x, 0), min(x + w, self.width))]


def _ppm(data):
    # P6, then width, height and maximum, each after white space; one
    # white-space byte before the pixels.
    fields = []
    at = 2
    while len(fields) < 3:
        while data[at : at + 1].isspace():
            at += 1
        start = at
        while not data[at : at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    width, height, maximum = fields
    assert data[:2] == b"P6" and maximum == 255, data[:20]
    return Image(width, height, data[at + 1 : at + 1 + 3 * width * height])


def screenshot(path=None):
    """The X display's root window, as an Image; saved as PNG at path too."""
    done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, timeout=4 * PROMPT, check=True)
    image = _ppm(done.stdout)
    if path:
        subprocess.run(["convert", "ppm:-", path], input=done.stdout, timeout=4 * PROMPT, check=True)
    return image


Measure = collections.namedtuple("Measure", "background ink ratio")


def measure(image, box):
    """The most common colour of box as its background, the pixel farthest
    from it in luminance as its ink."""
    pixels = image.pixels(box)
    background = collections.Counter(pixels).most_common(1)[0][0]
    level = luminance(background)
    ink = max(pixels, key=lambda pixel: abs(luminance(pixel) - level))
    return Measure(background, ink, contrast(background, ink))


def inset(box, margin):
    x, y, w, h = box
    return (x + margin, y + margin, w - 2 * margin, h - 2 * margin)
