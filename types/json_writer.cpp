// JSON writer: see json_codec.h.
