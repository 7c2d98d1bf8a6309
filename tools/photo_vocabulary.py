#!/usr/bin/env python3
"""Builds models/photo_labels.tsv, the vocabulary of the zero-shot photo classifier.

    tools/photo_vocabulary.py [--check]

Sources:
- the 1,000 ImageNet-1k classes: their WordNet 3.0 ids as timm ships them
  (timm/data/_info/imagenet_synsets.txt), their names as in microsoft/resnet-50's config.json
  on huggingface.co (id2label, the same order). Each class becomes the label that a file name
  wants: the 118 dog breeds become "dog", the cats "cat", the snakes "snake", and so on, by
  walking the class's WordNet hypernyms to the first of COLLAPSE, or by IMAGENET_LABEL, our own
  table of everyday names ("cock" -> "rooster", "notebook" (the computer) -> "laptop");
- COCO's 80 object classes (COCO_LABEL gives the names that differ from ours);
- our own lists of the scenes, landscapes, buildings, flowers and plants, birds, insects,
  animals, food dishes, vehicles, household objects, documents and art that ImageNet lacks,
  each checked against WordNet 3.0 (Debian's wordnet-base, through tools/photo_wordnet.py);
  names without a WordNet noun are printed, to be checked by eye;
- the product's own labels (GENERIC, PEOPLE, DETECTOR below), which must all be there.

Row order is what the C++ reader indexes by: when the TSV exists, its rows are kept in place
and only labels that are new are appended (the prompts of kept rows are rewritten from
TEMPLATES). --check only verifies the required labels and prints the counts.
"""
import argparse
import json
import os
import sys
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TSV = os.path.join(ROOT, "models", "photo_labels.tsv")
sys.path.insert(0, HERE)
from photo_wordnet import open_wordnet  # noqa: E402

RESNET_CONFIG = "https://huggingface.co/microsoft/resnet-50/resolve/main/config.json"
GROUPS = ("people animal plant food vehicle building landscape scene object art document "
          "generic").split()

# The prompt templates the committed embeddings use (see bench/README.md, "Photo labels:
# engines and prompts", for the measurement that chose them). {} is a name of the label.
TEMPLATES = [
    "a photo of a {}.",
    "a bad photo of a {}.",
    "a photo of many {}.",
    "a photo of the large {}.",
    "a photo of the small {}.",
    "a close-up photo of a {}.",
    "a bright photo of a {}.",
    "a cropped photo of a {}.",
    "a good photo of a {}.",
    "a low resolution photo of a {}.",
    "a jpeg photo of a {}.",
    "a blurry photo of a {}.",
    "a photo of the nice {}.",
    "a rendering of a {}.",
]

GENERIC = ["structure", "document", "screenshot", "people", "adult", "material", "conveyance",
           "wood_processed", "container", "printed_page", "sign", "textile", "machine",
           "consumer_electronics", "handwriting", "vehicle", "tool", "art", "decoration", "portal",
           "crowd", "child", "baby", "outdoor", "land", "plant", "foliage", "sticky_note", "chart",
           "diagram", "text", "clothing"]
PEOPLE = ["people", "adult", "child", "baby", "crowd"]
DETECTOR = ["bird", "cat", "dog", "horse", "sheep", "cow", "elephant", "bear", "zebra", "giraffe",
            "boat", "cup", "food"]
REQUIRED = list(dict.fromkeys(GENERIC + PEOPLE + DETECTOR))

# The group of the product's own labels that are not "generic" in the word lists' sense.
OWN_GROUP = {"people": "people", "adult": "people", "child": "people", "baby": "people",
             "crowd": "people", "document": "document", "screenshot": "document",
             "printed_page": "document", "handwriting": "document", "sticky_note": "document",
             "chart": "document", "diagram": "document", "text": "document", "art": "art",
             "cup": "object", "food": "food", "boat": "vehicle"}
ANIMALS = {"bird", "cat", "dog", "horse", "sheep", "cow", "elephant", "bear", "zebra", "giraffe"}

# Names the prompts use when the label's own words would mislead or read badly.
NAMES = {
    "people": ["group of people", "person"],
    "adult": ["man", "woman", "adult person"],
    "child": ["child", "kid"],
    "baby": ["baby", "infant"],
    "crowd": ["crowd of people"],
    "structure": ["structure", "construction"],
    "document": ["document", "page of a document"],
    "screenshot": ["screenshot", "screenshot of a computer screen"],
    "material": ["material", "surface texture"],
    "conveyance": ["means of transport"],
    "wood_processed": ["wooden object", "wooden planks"],
    "container": ["container"],
    "printed_page": ["printed page", "page of printed text"],
    "sign": ["sign", "signboard"],
    "textile": ["textile", "fabric"],
    "machine": ["machine"],
    "consumer_electronics": ["electronic device", "gadget"],
    "handwriting": ["handwritten note", "page of handwriting"],
    "vehicle": ["vehicle"],
    "tool": ["tool"],
    "art": ["work of art", "artwork"],
    "decoration": ["decoration", "ornament"],
    "portal": ["doorway", "gate"],
    "outdoor": ["outdoor scene"],
    "land": ["landscape", "land"],
    "plant": ["plant"],
    "foliage": ["foliage", "green leaves"],
    "sticky_note": ["sticky note"],
    "chart": ["chart", "graph"],
    "diagram": ["diagram"],
    "text": ["text", "page of text"],
    "clothing": ["clothing", "garment"],
    "food": ["food", "meal"],
    "cup": ["cup"],
    "crane_bird": ["crane bird"],
    "crane": ["construction crane"],
    "computer_mouse": ["computer mouse"],
    "bat": ["bat animal"],
    "seal": ["seal animal"],
    "kite": ["kite flying in the sky"],
    "hawk": ["hawk", "bird of prey"],
    "glasses": ["pair of glasses", "spectacles"],
    "trainers": ["trainers shoes"],
    "ray": ["stingray"],
    "orca": ["orca", "killer whale"],
    "rose_hip": ["rose hip"],
    "jack_o_lantern": ["jack-o'-lantern"],
    "t_shirt": ["t-shirt"],
    "tv_cabinet": ["tv cabinet"],
    "pan_flute": ["pan flute"],
    "sailing_boat": ["sailing boat", "sailboat"],
    "houseplant": ["houseplant", "potted plant"],
    "fireworks": ["fireworks"],
    "sunset": ["sunset", "sunset sky"],
    "sunrise": ["sunrise"],
    "night_sky": ["night sky", "starry sky"],
    "sky": ["sky", "blue sky"],
    "cloud": ["cloud", "cloudy sky"],
    "sea": ["sea", "ocean"],
    "snow": ["snow", "snowy landscape"],
    "fog": ["fog", "misty landscape"],
    "field": ["field", "farm field"],
    "city": ["city", "city skyline"],
    "street": ["street", "city street"],
    "harbour": ["harbour", "harbor with boats"],
    "aerial_view": ["aerial view", "aerial photograph of land"],
    "wildebeest": ["wildebeest", "gnu"],
    "sweets": ["sweets", "candy"],
    "toy": ["toy", "toys"],
    "grapes": ["grapes", "bunch of grapes"],
    "fruit": ["fruit", "bowl of fruit"],
    "vegetables": ["vegetables"],
    "jetty": ["jetty", "wooden pier"],
    "notebook": ["notebook", "paper notebook"],
    "laptop": ["laptop", "laptop computer"],
    "circuit_board": ["circuit board", "printed circuit board"],
    "leaves": ["leaves", "fallen leaves"],
    "pig": ["pig"],
    "goat": ["goat"],
    "portrait": ["portrait of a person"],
    "selfie": ["selfie"],
    "cattle": ["cattle", "herd of cattle"],
    "big_cat": ["big cat", "wild big cat"],
    "bird_of_prey": ["bird of prey"],
    "drink": ["drink", "beverage"],
    "room": ["room", "room interior"],
}

# WordNet synsets whose hyponyms among the ImageNet classes all take the synset's label.
COLLAPSE = {
    "dog.n.01": "dog", "domestic_cat.n.01": "cat", "snake.n.01": "snake", "spider.n.01": "spider",
    "beetle.n.01": "beetle", "butterfly.n.01": "butterfly", "monkey.n.01": "monkey",
    "wolf.n.01": "wolf", "fox.n.01": "fox", "shark.n.01": "shark", "turtle.n.01": "turtle",
    "frog.n.01": "frog", "grouse.n.01": "grouse", "crab.n.01": "crab", "lobster.n.02": "lobster",
    "bear.n.01": "bear", "elephant.n.01": "elephant", "parrot.n.01": "parrot",
    "heron.n.02": "heron", "stork.n.01": "stork", "salamander.n.01": "salamander",
}

# Our table: ImageNet class (its name in id2label, first synonym) -> label. "" keeps the name.
IMAGENET_LABEL = {
    "tench": "fish", "electric ray": "ray", "stingray": "ray", "cock": "rooster",
    "brambling": "finch", "house finch": "finch", "junco": "bird", "indigo bunting": "bird",
    "bulbul": "bird", "water ouzel": "bird", "kite": "hawk", "bald eagle": "eagle",
    "great grey owl": "owl", "common newt": "newt", "eft": "newt", "loggerhead": "sea_turtle",
    "leatherback turtle": "sea_turtle", "banded gecko": "gecko", "common iguana": "iguana",
    "American chameleon": "chameleon", "African chameleon": "chameleon", "whiptail": "lizard",
    "agama": "lizard", "frilled lizard": "lizard", "alligator lizard": "lizard",
    "Gila monster": "lizard", "green lizard": "lizard", "African crocodile": "crocodile",
    "American alligator": "alligator", "triceratops": "dinosaur", "Indian cobra": "cobra",
    "trilobite": "fossil", "harvestman": "spider", "tarantula": "tarantula",
    "black and gold garden spider": "spider", "African grey": "parrot", "macaw": "parrot",
    "sulphur-crested cockatoo": "cockatoo", "lorikeet": "parrot", "coucal": "bird",
    "bee eater": "bird", "jacamar": "bird", "drake": "duck", "red-breasted merganser": "duck",
    "black swan": "swan", "tusker": "elephant", "wallaby": "kangaroo", "brain coral": "coral",
    "flatworm": "worm", "nematode": "worm", "conch": "seashell", "chiton": "seashell",
    "chambered nautilus": "seashell", "sea slug": "sea_slug", "hermit crab": "crab",
    "isopod": "woodlouse", "American egret": "heron", "bittern": "heron", "crane": "crane_bird",
    "limpkin": "bird", "European gallinule": "bird", "American coot": "bird", "bustard": "bird",
    "ruddy turnstone": "sandpiper", "red-backed sandpiper": "sandpiper", "redshank": "sandpiper",
    "dowitcher": "sandpiper", "oystercatcher": "sandpiper", "king penguin": "penguin",
    "grey whale": "whale", "killer whale": "orca", "dingo": "dog", "dhole": "wild_dog",
    "African hunting dog": "wild_dog", "cougar": "puma", "ice bear": "polar_bear",
    "ladybug": "ladybird", "tiger beetle": "beetle", "weevil": "beetle", "cricket": "grasshopper",
    "walking stick": "stick_insect", "leafhopper": "insect", "lacewing": "insect",
    "damselfly": "dragonfly", "wood rabbit": "rabbit", "Angora": "rabbit", "fox squirrel": "squirrel",
    "sorrel": "horse", "hog": "pig", "ox": "cow", "water buffalo": "buffalo", "ram": "sheep",
    "bighorn": "sheep", "ibex": "goat", "hartebeest": "antelope", "impala": "antelope",
    "Arabian camel": "camel", "mink": "weasel", "polecat": "ferret", "black-footed ferret": "ferret",
    "three-toed sloth": "sloth", "siamang": "gibbon", "baboon": "baboon", "Madagascar cat": "lemur",
    "indri": "lemur", "Indian elephant": "elephant", "African elephant": "elephant",
    "lesser panda": "red_panda", "giant panda": "panda", "barracouta": "fish", "coho": "salmon",
    "rock beauty": "tropical_fish", "anemone fish": "clownfish", "sturgeon": "fish", "gar": "fish",
    "puffer": "pufferfish",
    "abaya": "robe", "academic gown": "graduation_gown", "airliner": "airplane",
    "amphibian": "amphibious_vehicle", "analog clock": "clock", "apiary": "beehive",
    "ashcan": "bin", "assault rifle": "rifle", "ballpoint": "pen", "Band Aid": "plaster",
    "bannister": "banister", "barrow": "wheelbarrow", "bassinet": "cradle", "bathing cap": "swim_cap",
    "bath towel": "towel", "beach wagon": "car", "beacon": "lighthouse", "bearskin": "hat",
    "beer glass": "beer", "bell cote": "bell_tower", "bicycle-built-for-two": "bicycle",
    "binder": "ring_binder", "bolo tie": "tie", "bookcase": "bookshelf", "bottlecap": "bottle_cap",
    "bow": "archery_bow", "brass": "plaque", "brassiere": "bra", "breastplate": "armour",
    "bulletproof vest": "vest", "bullet train": "high_speed_train", "cab": "taxi",
    "caldron": "cauldron", "car mirror": "wing_mirror", "carpenter's kit": "toolbox",
    "carton": "cardboard_box", "car wheel": "wheel", "cellular telephone": "mobile_phone",
    "chainlink fence": "fence", "chain saw": "chainsaw", "chiffonier": "chest_of_drawers",
    "chime": "wind_chime", "china cabinet": "cabinet", "cleaver": "knife", "coffee mug": "mug",
    "combination lock": "padlock", "computer keyboard": "keyboard", "confectionery": "sweet_shop",
    "convertible": "car", "cornet": "trumpet", "cowboy boot": "boot", "crash helmet": "helmet",
    "crib": "cot", "Crock Pot": "slow_cooker", "croquet ball": "ball", "cuirass": "armour",
    "desktop computer": "computer", "dial telephone": "telephone", "digital clock": "clock",
    "digital watch": "watch", "dining table": "table", "dishrag": "cloth",
    "dogsled": "sled", "drilling platform": "oil_rig", "Dutch oven": "pot", "electric fan": "fan",
    "electric locomotive": "train", "entertainment center": "tv_cabinet",
    "espresso maker": "coffee_machine", "face powder": "makeup", "feather boa": "boa",
    "file": "filing_cabinet", "fire screen": "fireplace", "flagpole": "flag",
    "folding chair": "chair", "football helmet": "helmet", "fountain pen": "pen",
    "four-poster": "bed", "freight car": "freight_train", "French horn": "horn",
    "fur coat": "coat", "gasmask": "gas_mask", "golfcart": "golf_cart", "gown": "dress",
    "grand piano": "piano", "grille": "car", "grocery store": "supermarket",
    "hair slide": "hair_clip", "half track": "military_vehicle", "hamper": "basket",
    "hand blower": "hair_dryer", "hand-held computer": "tablet", "hard disc": "hard_drive",
    "harvester": "combine_harvester", "hatchet": "axe", "home theater": "home_cinema",
    "hoopskirt": "dress", "horse cart": "carriage", "iPod": "music_player",
    "jack-o'-lantern": "jack_o_lantern", "jean": "jeans", "jersey": "t_shirt",
    "jinrikisha": "rickshaw", "lab coat": "coat", "lampshade": "lamp", "letter opener": "knife",
    "liner": "cruise_ship", "Loafer": "shoe", "loupe": "magnifying_glass",
    "lumbermill": "sawmill", "magnetic compass": "compass", "mailbag": "bag",
    "maillot": "swimsuit", "marimba": "xylophone", "matchstick": "match",
    "medicine chest": "cabinet", "megalith": "standing_stone", "military uniform": "uniform",
    "milk can": "churn", "miniskirt": "skirt", "mitten": "glove", "mixing bowl": "bowl",
    "Model T": "vintage_car", "modem": "router", "moped": "scooter",
    "mortar": "mortar_and_pestle", "mortarboard": "graduation_cap", "motor scooter": "scooter",
    "mountain bike": "bicycle", "mountain tent": "tent", "mouse": "computer_mouse",
    "moving van": "van", "nipple": "baby_bottle", "notebook": "laptop", "odometer": "speedometer",
    "overskirt": "skirt", "oxcart": "cart", "packet": "packaging", "paddlewheel": "waterwheel",
    "pajama": "pyjamas", "panpipe": "pan_flute", "park bench": "bench",
    "passenger car": "train_carriage", "patio": "terrace", "pay-phone": "payphone",
    "pencil box": "pencil_case", "pick": "plectrum", "pickelhaube": "helmet",
    "picket fence": "fence", "pickup": "pickup_truck", "pirate": "pirate_ship", "pitcher": "jug",
    "plane": "wood_plane", "plate rack": "dish_rack", "plow": "plough",
    "Polaroid camera": "instant_camera", "police van": "police_car", "pool table": "billiards",
    "pop bottle": "bottle", "pot": "flowerpot", "potter's wheel": "pottery", "power drill": "drill",
    "prayer rug": "rug", "projectile": "missile", "puck": "ice_hockey", "purse": "handbag",
    "quill": "quill_pen", "racer": "racing_car", "racket": "tennis_racket",
    "recreational vehicle": "camper_van", "reel": "fishing_reel", "reflex camera": "camera",
    "refrigerator": "fridge", "revolver": "pistol", "rubber eraser": "eraser", "rule": "ruler",
    "running shoe": "trainers", "saltshaker": "salt_shaker", "sax": "saxophone",
    "scabbard": "sword", "scale": "weighing_scale", "schooner": "sailing_ship",
    "screen": "monitor", "shopping basket": "basket", "ski mask": "balaclava",
    "sliding door": "door", "slot": "slot_machine", "soccer ball": "football",
    "solar dish": "solar_collector", "soup bowl": "bowl", "space bar": "keyboard",
    "space heater": "heater", "sports car": "car", "steam locomotive": "steam_train",
    "steel arch bridge": "bridge", "stole": "scarf", "stove": "cooker", "strainer": "sieve",
    "streetcar": "tram", "studio couch": "sofa", "sunglass": "sunglasses",
    "suspension bridge": "bridge", "swab": "mop", "switch": "light_switch", "table lamp": "lamp",
    "teddy": "teddy_bear", "thatch": "thatched_roof", "theater curtain": "curtain",
    "thresher": "combine_harvester", "tile roof": "roof", "tobacco shop": "shop",
    "toilet seat": "toilet", "trailer truck": "lorry", "trench coat": "coat", "trolleybus": "bus",
    "typewriter keyboard": "typewriter", "upright": "piano", "vacuum": "vacuum_cleaner",
    "vault": "vaulted_ceiling", "velvet": "textile", "vestment": "robe", "wall clock": "clock",
    "warplane": "fighter_jet", "washbasin": "sink", "washer": "washing_machine",
    "water jug": "jug", "whiskey jug": "jug", "window screen": "window", "window shade": "blind",
    "Windsor tie": "tie", "wing": "airplane", "wooden spoon": "spoon", "wool": "yarn",
    "worm fence": "fence", "wreck": "shipwreck", "yawl": "sailing_boat", "web site": "website",
    "crossword puzzle": "crossword", "book jacket": "book", "consomme": "soup",
    "hot pot": "hotpot", "French loaf": "bread", "cheeseburger": "burger", "hotdog": "hot_dog",
    "head cabbage": "cabbage", "spaghetti squash": "squash", "acorn squash": "squash",
    "butternut squash": "squash", "cardoon": "artichoke", "Granny Smith": "apple",
    "custard apple": "custard_apple", "carbonara": "pasta", "chocolate sauce": "chocolate",
    "meat loaf": "meatloaf", "potpie": "pie", "red wine": "wine", "espresso": "coffee",
    "alp": "mountain", "lakeside": "lake", "promontory": "headland", "sandbar": "sandbank",
    "seashore": "beach", "ballplayer": "baseball_player", "groom": "wedding",
    "rapeseed": "rapeseed_field", "yellow lady's slipper": "orchid", "hip": "rose_hip",
    "buckeye": "chestnut", "coral fungus": "fungus", "agaric": "mushroom", "gyromitra": "mushroom",
    "stinkhorn": "fungus", "earthstar": "fungus", "hen-of-the-woods": "fungus",
    "bolete": "mushroom", "ear": "corn", "toilet tissue": "toilet_paper",
    "Petri dish": "petri_dish", "CD player": "cd_player", "go-kart": "go_kart",
    "ping-pong ball": "table_tennis_ball", "Christmas stocking": "christmas_stocking",
    "potter's": "pottery",
}

# COCO's 80 classes under our names (the others are ours already).
COCO = ("person bicycle car motorcycle airplane bus train truck boat traffic_light fire_hydrant "
        "stop_sign parking_meter bench bird cat dog horse sheep cow elephant bear zebra giraffe "
        "backpack umbrella handbag tie suitcase frisbee skis snowboard sports_ball kite baseball_bat "
        "baseball_glove skateboard surfboard tennis_racket bottle wine_glass cup fork knife spoon "
        "bowl banana apple sandwich orange broccoli carrot hot_dog pizza donut cake chair couch "
        "potted_plant bed dining_table toilet tv laptop mouse remote keyboard cell_phone microwave "
        "oven toaster sink refrigerator book clock vase scissors teddy_bear hair_drier "
        "toothbrush").split()
COCO_LABEL = {"person": "people", "skis": "ski", "sports_ball": "ball", "couch": "sofa",
              "potted_plant": "houseplant", "dining_table": "table", "tv": "television",
              "mouse": "computer_mouse", "remote": "remote_control", "cell_phone": "mobile_phone",
              "hair_drier": "hair_dryer", "refrigerator": "fridge", "donut": "doughnut"}

# What ImageNet and COCO lack, by group (everyday nouns a photo's name would use).
OURS = {
    "landscape": """sky cloud sunset sunrise night_sky rainbow lightning storm fog snow ice
        glacier iceberg mountain mountain_range hill valley cliff canyon cave rock_formation
        desert sand_dune beach sea ocean_wave lake river stream waterfall pond marsh swamp
        forest woodland jungle meadow field grassland prairie farmland vineyard orchard
        countryside island coast bay lagoon fjord hot_spring volcano geyser moon star aurora
        horizon seascape landscape savanna tundra hillside rice_terrace wheat_field
        lavender_field sunflower_field flower_field autumn_forest snowy_mountain riverbank
        shore rocky_coast coral_reef underwater aerial_view""",
    "scene": """city street road highway alley crossroads town village square market
        park garden playground harbour marina port airport train_station bus_station
        parking_lot car_park campsite farm farmyard zoo aquarium stadium sports_field
        football_pitch tennis_court golf_course swimming_pool ski_slope beach_resort
        amusement_park fair concert stage party wedding birthday_party festival parade
        christmas_tree fireworks opera_house pavilion kitchen living_room bedroom bathroom dining_room office
        classroom library restaurant cafe bar shop supermarket shopping_mall museum
        art_gallery hospital laboratory factory warehouse workshop garage construction_site
        subway_station airport_terminal hotel_room corridor staircase attic basement
        balcony rooftop courtyard backyard porch skyline night_city traffic_jam
        crosswalk cemetery ruins battlefield
        room""",
    "building": """house cottage cabin villa apartment_building skyscraper tower church
        cathedral chapel mosque temple pagoda shrine synagogue castle palace fort
        lighthouse windmill barn farmhouse shed hut bridge arch_bridge footbridge
        aqueduct viaduct dam tunnel gate city_wall wall monument statue memorial
        fountain pyramid colosseum amphitheatre town_hall school university
          office_building 
        greenhouse glasshouse observatory clock_tower bell_tower water_tower chimney
        pier jetty boardwalk dock quay canal facade doorway door window roof
          ferris_wheel tent igloo log_cabin
        treehouse
        building""",
    "plant": """tree oak pine palm_tree birch willow maple cherry_blossom bamboo cactus
        succulent fern moss grass bush hedge ivy vine flower rose tulip sunflower daisy
        lily orchid lotus water_lily poppy lavender dandelion daffodil iris peony
        carnation chrysanthemum hydrangea magnolia hibiscus marigold pansy violet_flower
        bluebell crocus snowdrop geranium dahlia lilac wisteria camellia azalea heather
        thistle clover tree_bark lichen log bouquet leaves autumn_leaves seaweed algae reed bonsai
         aloe wildflowers flower_bed""",
    "animal": """animal mammal pet puppy kitten goat donkey mule deer elk moose reindeer
        wildebeest bull calf lamb pony foal rhinoceros hippopotamus boar hedgehog mole
        mouse rat bat seal walrus dolphin tamarin mandrill raccoon chipmunk kangaroo
        alpaca yak zebu gazelle hamster gerbil tortoise toad owl eagle falcon hawk
        pigeon dove sparrow crow raven seagull swan goose duck chicken turkey pheasant
        kingfisher woodpecker blackbird starling wren robin flamingo pelican penguin
        ostrich emu heron parrot budgerigar peacock insect bee wasp hornet moth
        caterpillar ant fly mosquito ladybird snail slug earthworm jellyfish octopus
        squid starfish shrimp fish goldfish koi trout salmon tuna whale dolphin
        seal sea_lion otter beaver crocodile lizard snake frog capybara narwhal ibex
        pika
        cattle rodent big_cat reptile turtle primate ape bird_of_prey""",
    "food": """food meal breakfast lunch dinner dessert snack fruit vegetables salad soup
        sandwich burger pizza pasta spaghetti noodles ramen sushi rice curry stew steak
        roast_chicken sausage bacon egg fried_egg omelette pancake waffle croissant
        bread toast cake cupcake cookie biscuit muffin doughnut pie tart chocolate
        sweets candy ice_cream yogurt cheese butter honey jam cereal porridge
        french_fries chips popcorn nuts taco burrito kebab dumplings barbecue
        seafood prawns apple pear banana orange lemon lime grapes
        strawberry raspberry blueberry cherry peach plum apricot mango kiwi
        watermelon melon pineapple coconut avocado tomato potato carrot onion garlic
        pepper chili cucumber lettuce spinach cabbage broccoli cauliflower corn peas
        beans mushroom pumpkin aubergine courgette radish beetroot coffee tea
        coffee_cup cup_of_tea juice milk wine beer cocktail water smoothie
        birthday_cake wedding_cake
        drink""",
    "vehicle": """vehicle car taxi bus coach minibus truck lorry van pickup_truck
        motorcycle scooter bicycle tricycle train tram subway_train steam_train
        airplane helicopter jet glider hot_air_balloon rocket spaceship boat ship
        sailing_boat yacht ferry canoe kayak rowing_boat motorboat fishing_boat
        cruise_ship submarine tractor bulldozer excavator crane fire_engine ambulance
        police_car racing_car vintage_car camper_van caravan cable_car skateboard
         horse_carriage sled snowmobile drone""",
    "object": """cup mug glass wine_glass bottle jar plate bowl spoon fork knife
        chopsticks teapot kettle pan pot saucepan toaster blender oven fridge
        microwave dishwasher washing_machine table chair sofa bed desk shelf bookshelf
        cupboard wardrobe lamp candle mirror clock vase picture_frame cushion blanket
        carpet rug curtain pillow basket box bag handbag backpack suitcase wallet
        umbrella hat cap helmet shoe boot sandal sock glove scarf coat jacket dress
        skirt shirt t_shirt sweater jeans trousers shorts tie suit uniform swimsuit
        glasses sunglasses watch ring necklace earrings bracelet jewellery key lock
        phone mobile_phone smartphone laptop computer tablet keyboard computer_mouse
        monitor television camera headphones speaker microphone radio remote_control
        game_controller printer cable charger battery light_bulb fan heater
        toy doll teddy_bear ball balloon kite puzzle board_game playing_cards dice
        lego toy_car toy_boat book notebook pen pencil paper envelope scissors ruler
        calculator stapler glue brush paintbrush bicycle_helmet hammer screwdriver
        wrench saw drill axe shovel rake ladder bucket hose wheelbarrow toolbox
        rope chain nail screw bolt tape gift present christmas_decoration ornament
        flag banner poster sign road_sign traffic_sign street_sign stop_sign
        traffic_light street_lamp bench fence gate mailbox fire_hydrant
        parking_meter guitar piano violin drum trumpet flute saxophone harp
        accordion ukulele cello football basketball tennis_ball
        baseball golf_ball tennis_racket ski snowboard surfboard skateboard bicycle
        tent sleeping_bag fishing_rod trophy medal coin money banknote credit_card
        ticket map globe telescope microscope binoculars compass hourglass
        circuit_board computer_chip robot sculpture figurine pottery
        ceramics toothbrush towel soap shampoo perfume makeup
        lipstick hairbrush comb razor pill medicine syringe bandage walking_stick
        wheelchair crutch pram stroller high_chair baby_bottle dummy nappy
        cradle cot pliers multimeter sickle gears pebbles""",
    "art": """painting drawing sketch watercolour oil_painting portrait_painting
        illustration cartoon comic anime_drawing graffiti mural mosaic stained_glass
        sculpture statue engraving etching print collage origami
        calligraphy tattoo digital_art pixel_art 3d_render clip_art icon logo
        emblem pattern abstract_art fractal wallpaper""",
    "document": """receipt invoice letter form certificate ticket_stub business_card
        id_card passport menu newspaper magazine book_page slide
        presentation_slide spreadsheet floor_plan
        blueprint sheet_music whiteboard blackboard chalkboard sticky_note note
        handwritten_note label barcode qr_code calendar timetable webpage
        website error_message terminal_window code_listing chat_message email
         scanned_document""",
    "people": """portrait selfie group_photo family couple man woman boy girl
        teenager elderly_person toddler face hands feet athlete footballer
        baseball_player runner cyclist swimmer surfer skier dancer musician singer
        firefighter soldier police_officer doctor nurse chef astronaut scuba_diver
        worker student teacher bride wedding_couple audience""",
}


def imagenet_classes():
    import timm
    info = os.path.join(os.path.dirname(timm.__file__), "data", "_info", "imagenet_synsets.txt")
    wnids = open(info).read().split()
    cache = os.path.join(os.path.expanduser("~/.cache"), "quillory-resnet50-config.json")
    if not os.path.exists(cache):
        with urllib.request.urlopen(RESNET_CONFIG) as r:
            open(cache, "wb").write(r.read())
    id2label = json.load(open(cache))["id2label"]
    return [(wnids[i], id2label[str(i)]) for i in range(1000)]


def norm(name):
    return name.strip().lower().replace("'", "").replace("-", "_").replace(" ", "_")


def imagenet_map(wn):
    """[(wnid, class name, label)] for the 1,000 classes."""
    out = []
    for wnid, name in imagenet_classes():
        first = name.split(",")[0].strip()
        syn = wn.synset_from_pos_and_offset("n", int(wnid[1:]))
        label = IMAGENET_LABEL.get(first)
        if not label:
            hyper = {s.name() for p in syn.hypernym_paths() for s in p}
            hits = [COLLAPSE[h] for h in COLLAPSE if h in hyper]
            label = hits[0] if hits else norm(first)
        out.append((wnid, name, label))
    return out


def group_of_synset(s):
    hyper = {h.name() for p in s.hypernym_paths() for h in p}
    lex = s.lexname()
    if lex == "noun.animal":
        return "animal"
    if lex == "noun.plant":
        return "plant"
    if lex == "noun.food":
        return "food"
    if lex == "noun.person":
        return "people"
    if "conveyance.n.03" in hyper or "vehicle.n.01" in hyper or "craft.n.02" in hyper:
        return "vehicle"
    if "building.n.01" in hyper or "structure.n.01" in hyper:
        return "building"
    if lex in ("noun.object", "noun.location", "noun.phenomenon"):
        return "landscape"
    if "fungus.n.01" in hyper:
        return "plant"
    return "object"


def group_of(wn, label, hint=None):
    if label in GENERIC and label not in OWN_GROUP:
        return "generic"
    if label in OWN_GROUP:
        return OWN_GROUP[label]
    if label in ANIMALS:
        return "animal"
    if hint:
        return hint
    syns = wn.synsets(label, "n")
    return group_of_synset(syns[0]) if syns else "object"


def names_of(label):
    return NAMES.get(label, [label.replace("_", " ")])


def prompts_of(label):
    return " | ".join(t.format(n) for n in names_of(label) for t in TEMPLATES)


def candidates(wn):
    rows = {}  # label -> group, in order of first appearance

    def add(label, hint=None):
        label = norm(label)
        if label and label not in rows:
            rows[label] = group_of(wn, label, hint)
    for label in REQUIRED:
        add(label)
    for wnid, _, label in imagenet_map(wn):
        add(label, group_of_synset(wn.synset_from_pos_and_offset("n", int(wnid[1:]))))
    for c in COCO:
        add(COCO_LABEL.get(c, c))
    for group, words in OURS.items():
        for w in words.split():
            add(w, group)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    wn = open_wordnet()
    old = []
    if os.path.exists(TSV):
        with open(TSV) as f:
            next(f)
            for line in f:
                label, group, _ = line.rstrip("\n").split("\t")
                old.append((label, group))
    if a.check:
        have = {l for l, _ in old}
        missing = [r for r in REQUIRED if r not in have]
        print(f"{len(old)} labels; missing required: {missing or 'none'}")
        for g in GROUPS:
            print(f"  {g}: {sum(1 for _, x in old if x == g)}")
        return 1 if missing else 0
    new = candidates(wn)
    kept = {l for l, _ in old}
    rows = old + [(l, g) for l, g in new.items() if l not in kept]
    no_wordnet = [l for l, _ in rows if not wn.synsets(l, "n") and l not in NAMES]
    for l, g in rows:
        assert g in GROUPS, (l, g)
    with open(TSV, "w") as f:
        f.write("label\tgroup\tprompts\n")
        for l, g in rows:
            f.write(f"{l}\t{g}\t{prompts_of(l)}\n")
    print(f"{len(rows)} labels ({len(rows) - len(old)} new) in {TSV}")
    print(f"without a WordNet noun ({len(no_wordnet)}): {' '.join(no_wordnet)}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
