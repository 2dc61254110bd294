// JSON reader: see json_codec.h.
