// placeholder until the string table lands
