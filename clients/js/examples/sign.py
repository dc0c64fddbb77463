"""Signs Corvane challenges in a Python backend with the private key made by
`corvane --genkey` (corvane-ID.private.pem), using the `cryptography` package.

    from sign import ChallengeSigner
    signer = ChallengeSigner("corvane-1a2b3c4d.private.pem", "1a2b3c4d",
                             "https://shop.example")
    # in a view that only signed-in users reach:
    return JsonResponse(signer.sign(request_json["nonce"]))

The origin is the backend's own setting, never taken from the request: a
signature lets whoever holds it print from that origin, so sign only for your
own site and only for your own signed-in users.

Command line (for trying it out): python3 sign.py KEY.pem KEYID ORIGIN NONCE
"""
import base64
import json
import re
import sys

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import load_pem_private_key

NONCE = re.compile(r"[0-9a-f]{32}")


class ChallengeSigner:
    def __init__(self, key_file, key_id, origin):
        with open(key_file, "rb") as f:
            key = load_pem_private_key(f.read(), password=None)
        if not isinstance(key, Ed25519PrivateKey):
            raise ValueError("%s is not an Ed25519 key" % key_file)
        self.key, self.key_id, self.origin = key, key_id, origin

    def sign(self, nonce):
        if not isinstance(nonce, str) or not NONCE.fullmatch(nonce):
            raise ValueError("not a Corvane challenge")
        signature = self.key.sign(("%s|%s" % (nonce, self.origin)).encode("utf-8"))
        return {"keyId": self.key_id, "signature": base64.b64encode(signature).decode("ascii")}


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: python3 sign.py KEY.pem KEYID ORIGIN NONCE")
    key_file, key_id, origin, nonce = sys.argv[1:]
    print(json.dumps(ChallengeSigner(key_file, key_id, origin).sign(nonce)))
